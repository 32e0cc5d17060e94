# cmake --install <build> --prefix <P>
#
# The programs read their delivered data beside themselves, so each goes with its data
# into <P>/lib/korvel, a folder they only read; <P>/bin holds links to them. Desktop
# entries, icons and the project file types go where desktops look for them. What the
# programs write goes to the user's own folders, never into <P>.
include(GNUInstallDirs)
set(KORVEL_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/korvel)

install(TARGETS korvel ombrel_program cravit_program scp_double RUNTIME DESTINATION ${KORVEL_INSTALL_DIR})

# The delivered data the build writes beside the programs: every file the areas name
# (korvel_delivered), so that a file added there is installed without an edit here.
get_property(_korvel_delivered GLOBAL PROPERTY KORVEL_DELIVERED_FILES)
install(FILES ${_korvel_delivered} DESTINATION ${KORVEL_INSTALL_DIR})
# Help: the topic maps beside the programs, the pages in help/.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/support/help/ DESTINATION ${KORVEL_INSTALL_DIR}
        FILES_MATCHING PATTERN "*.HTD" PATTERN "*.htd" PATTERN "pages" EXCLUDE PATTERN "source" EXCLUDE)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/support/help/pages/ DESTINATION ${KORVEL_INSTALL_DIR}/help)

foreach(program korvel ombrel cravit)
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/desktop/${program}.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/cmake/desktop/korvel-suite.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)

# Links in bin and the desktop entries name the prefix chosen at install time.
install(CODE "
  set(prefix \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  file(MAKE_DIRECTORY \"\${prefix}/${CMAKE_INSTALL_BINDIR}\" \"\${prefix}/${CMAKE_INSTALL_DATADIR}/applications\")
  foreach(p korvel ombrel cravit scp_double)
    file(CREATE_LINK \"../${KORVEL_INSTALL_DIR}/\${p}\" \"\${prefix}/${CMAKE_INSTALL_BINDIR}/\${p}\" SYMBOLIC)
  endforeach()
  foreach(p korvel ombrel cravit)
    set(KORVEL_EXEC \"\${CMAKE_INSTALL_PREFIX}/${KORVEL_INSTALL_DIR}/\${p}\")
    configure_file(\"${PROJECT_SOURCE_DIR}/cmake/desktop/\${p}.desktop.in\"
                   \"\${prefix}/${CMAKE_INSTALL_DATADIR}/applications/\${p}.desktop\" @ONLY)
    message(STATUS \"Installing: \${prefix}/${CMAKE_INSTALL_DATADIR}/applications/\${p}.desktop\")
  endforeach()
")

if(KORVEL_BUILD_TESTS)
  # Installs into a temporary prefix and starts each program from it, read-only.
  add_test(NAME install_readonly_prefix COMMAND bash ${PROJECT_SOURCE_DIR}/tools/tests/install_test.sh ${PROJECT_BINARY_DIR})
  # The suite's environment (in the sanitizer builds the leak suppressions), which the
  # script hands on to the programs it starts.
  set_tests_properties(install_readonly_prefix PROPERTIES TIMEOUT 300 RESOURCE_LOCK local_socket_ports_0
                       ENVIRONMENT "${KORVEL_TEST_ENV}")
endif()
