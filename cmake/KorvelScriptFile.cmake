# korvel_script_file(<target> <ini-source> <output-name>)
#
# Writes the plain INI source (UTF-8, relative to the calling folder) as a script file
# named <output-name> into ${PROJECT_BINARY_DIR}/bin, beside the programs, whenever the
# source or the tool changes. When <target> does not exist it is created as a target
# built by default; when it exists (a program, say), it is made to depend on the file.
function(korvel_script_file target source output_name)
  _korvel_delivered_file(${target} encode ${source} ${output_name})
endfunction()

# korvel_text_file(<target> <utf8-source> <output-name>)
#
# Writes the UTF-8 text source as a Windows-1252 text with CR LF lines named
# <output-name> into ${PROJECT_BINARY_DIR}/bin; <target> as for korvel_script_file.
function(korvel_text_file target source output_name)
  _korvel_delivered_file(${target} text ${source} ${output_name})
endfunction()

# korvel_delivered(<file>...)
#
# Names files the build writes beside the programs as delivered data: the install puts
# every one of them beside the installed programs (KorvelInstall.cmake).
function(korvel_delivered)
  set_property(GLOBAL APPEND PROPERTY KORVEL_DELIVERED_FILES ${ARGN})
endfunction()

function(_korvel_delivered_file target mode source output_name)
  get_filename_component(src ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  set(out ${PROJECT_BINARY_DIR}/bin/${output_name})
  korvel_delivered(${out})
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/bin
    COMMAND scriptfile ${mode} ${src} ${out}
    DEPENDS scriptfile ${src}
    COMMENT "Writing ${output_name}"
    VERBATIM)
  if(TARGET ${target})
    string(MAKE_C_IDENTIFIER "${output_name}" id)
    set(gen ${target}_script_${id})
    add_custom_target(${gen} DEPENDS ${out})
    add_dependencies(${target} ${gen})
  else()
    add_custom_target(${target} ALL DEPENDS ${out})
  endif()
endfunction()
