# The program's layers, the folder each lives in, and what each may use.
# This table is the one statement of the rules; three checks hold the code
# to it:
# - a layer that links one not listed for it stops the configuration;
# - so does a layer or program given the include directory of a folder it
#   may not use (its own folder, and the include/ of the layers it uses,
#   are all it may name);
# - a file that includes another folder's file by a relative path
#   ("../platform/terminal.h") fails the build of its layer.
#
#   layer                 folder       may use
#   keys, io              keys, io     nothing of ours (keys: the PC key codes
#                                      and the parsing of terminal bytes)
#   render                render       io
#   printing              printing     render, io
#   platform              platform     keys, io
#   options               options      io
#   worksheet             worksheet    options, keys
#   run                   run          options, worksheet, printing, io
#   form (a face)         form         run, options, worksheet, printing, platform, keys, io
#   cli (a face)          cli          run, options, worksheet, printing, io
#   web (a face)          web          run, options, worksheet, printing, io
#   tallora (the program) main         any of them
#   tallora-pdf (program) tallora_pdf  render, io
# Each folder holds one layer; a face never uses another face.
set(tallora_layers keys io render printing platform options worksheet run form cli web)

set(tallora_layer_folder_keys keys)
set(tallora_layer_folder_io io)
set(tallora_layer_folder_render render)
set(tallora_layer_folder_printing printing)
set(tallora_layer_folder_platform platform)
set(tallora_layer_folder_options options)
set(tallora_layer_folder_worksheet worksheet)
set(tallora_layer_folder_run run)
set(tallora_layer_folder_form form)
set(tallora_layer_folder_cli cli)
set(tallora_layer_folder_web web)
set(tallora_layer_folder_tallora main)
set(tallora_layer_folder_tallora-pdf tallora_pdf)

set(tallora_layer_uses_keys "")
set(tallora_layer_uses_io "")
set(tallora_layer_uses_render io)
set(tallora_layer_uses_printing render io)
set(tallora_layer_uses_platform keys io)
set(tallora_layer_uses_options io)
set(tallora_layer_uses_worksheet options keys)
set(tallora_layer_uses_run options worksheet printing io)
set(tallora_layer_uses_form run options worksheet printing platform keys io)
set(tallora_layer_uses_cli run options worksheet printing io)
set(tallora_layer_uses_web run options worksheet printing io)
set(tallora_layer_uses_tallora ${tallora_layers})
set(tallora_layer_uses_tallora-pdf render io)

# The layers whose folder is `folder`.
function(tallora_layers_in folder out)
  set(found "")
  foreach(layer ${tallora_layers})
    if(tallora_layer_folder_${layer} STREQUAL folder)
      list(APPEND found ${layer})
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Stops the configuration when `target` names an include directory in a
# folder of the source tree that it may not use.
function(tallora_check_include_directories target)
  set(own ${tallora_layer_folder_${target}})
  set(directories "")
  foreach(property INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES)
    get_target_property(listed ${target} ${property})
    if(listed)
      list(APPEND directories ${listed})
    endif()
  endforeach()
  foreach(directory ${directories})
    file(RELATIVE_PATH inside ${PROJECT_SOURCE_DIR} ${directory})
    if(inside MATCHES "^\\.\\." OR IS_ABSOLUTE "${inside}")
      continue()
    endif()
    string(REGEX REPLACE "/.*$" "" folder "${inside}")
    tallora_layers_in("${folder}" owners)
    if(NOT owners OR folder STREQUAL own)
      continue()
    endif()
    set(allowed FALSE)
    if(inside STREQUAL "${folder}/include")
      foreach(owner ${owners})
        if(owner IN_LIST tallora_layer_uses_${target})
          set(allowed TRUE)
        endif()
      endforeach()
    endif()
    if(NOT allowed)
      message(FATAL_ERROR "layer ${target} must not be given the include directory ${inside}; "
                          "it may use: ${tallora_layer_uses_${target}}")
    endif()
  endforeach()
endfunction()

# Fails the build of `target` when a file in its folder includes another
# folder's file by a relative path.
function(tallora_check_relative_includes target)
  set(folder ${tallora_layer_folder_${target}})
  if(TARGET tallora_relative_includes_${folder})
    add_dependencies(${target} tallora_relative_includes_${folder})
    return()
  endif()
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.cpp
       ${PROJECT_SOURCE_DIR}/${folder}/*.h)
  set(stamp ${CMAKE_BINARY_DIR}/layer_checks/${folder}.stamp)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/layer_checks
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DFOLDER=${folder} -DSTAMP=${stamp}
            -P ${PROJECT_SOURCE_DIR}/cmake/check_includes.cmake
    DEPENDS ${files} ${PROJECT_SOURCE_DIR}/cmake/check_includes.cmake
    COMMENT "Checking that ${folder}/ reaches other layers only through their include/"
    VERBATIM)
  add_custom_target(tallora_relative_includes_${folder} DEPENDS ${stamp})
  add_dependencies(${target} tallora_relative_includes_${folder})
endfunction()

function(tallora_check_layers)
  foreach(target ${tallora_layers} tallora tallora-pdf)
    if(NOT TARGET ${target})
      continue()
    endif()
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
    tallora_check_include_directories(${target})
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      tallora_check_relative_includes(${target})
    endif()
  endforeach()
endfunction()
