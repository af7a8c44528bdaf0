# The program's layers and what each may link. A layer that links one not
# listed for it stops the configuration: dependencies run one way only.
#
#   keys, io                   below everything, use nothing of ours (keys: the
#                              PC key codes and the parsing of terminal bytes)
#   render                     io
#   printing                   render, io
#   platform                   keys, io
#   options_settings           io
#   options_screen             options_settings, platform
#   worksheet                  options_settings, keys
#   app_logic                  options_settings, printing, keys
#   tallora (the program)      any of them
#   tallora-pdf (the program)  render, io
set(tallora_layers keys io render printing platform options_settings options_screen worksheet app_logic)
set(tallora_layer_uses_keys "")
set(tallora_layer_uses_io "")
set(tallora_layer_uses_render io)
set(tallora_layer_uses_printing render io)
set(tallora_layer_uses_platform keys io)
set(tallora_layer_uses_options_settings io)
set(tallora_layer_uses_options_screen options_settings platform)
set(tallora_layer_uses_worksheet options_settings keys)
set(tallora_layer_uses_app_logic options_settings printing keys)
set(tallora_layer_uses_tallora-pdf render io)

function(tallora_check_layers)
  foreach(target ${tallora_layers} tallora-pdf)
    set(links "")
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${target} LINK_LIBRARIES)
      if(direct)
        list(APPEND links ${direct})
      endif()
    endif()
    get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(APPEND links ${interface})
    endif()
    foreach(link ${links})
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
      if(link IN_LIST tallora_layers AND NOT link IN_LIST tallora_layer_uses_${target})
        message(FATAL_ERROR "layer ${target} must not use layer ${link}; "
                            "it may use: ${tallora_layer_uses_${target}}")
      endif()
    endforeach()
  endforeach()
endfunction()
