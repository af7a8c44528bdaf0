#include "pdf_document.h"

#include "render/paper.h"

namespace printing {
namespace {

render::pdf_info pdf_info_of(const document_info& info)
{
    return {info.title, info.subject, info.keywords, info.creator};
}

} // namespace

pdf_document::pdf_document(const document_info& info, render::byte_sink out)
    : pdf_(render::default_paper(), pdf_info_of(info), std::move(out))
{
}

bool pdf_document::draw_ejected(std::string& error)
{
    for (const render::page& sheet : printer_.take_sheets())
        if (!pdf_.add(sheet, error))
            return false;
    return true;
}

bool pdf_document::feed(std::string_view bytes, std::string& error)
{
    printer_.feed(bytes);
    return draw_ejected(error);
}

bool pdf_document::finish(std::string& error)
{
    printer_.finish();
    return draw_ejected(error) && pdf_.finish(error);
}

} // namespace printing
