# The setup program.
#
#   orvane_add_setup(<target> <product folder>)
#     A setup executable <target>.exe for the product (see
#     orvane_link_product): the entry point, the setup core, the wizard, the
#     resource script (templates, icon 180) and the setup's manifest
#     (administrator rights, common controls 6), linked statically,
#     large-address-aware, as a Windows GUI program. shell32, ole32 and
#     oleaut32 are not imported but loaded from the system folder at first
#     use (src/core/SystemImports.cpp).
#
#   orvane_add_setup_stub(<target>)
#     The same program with no product resources: mksetup copies it and
#     writes a product's four archives into the copy. Started as it is, it
#     ends at once with exit code -1.
#
#   orvane_release_program(<target>)
#     What every program that people download gets (the setups, the stub,
#     mksetup): terminal-server aware, a subsystem version that Windows 2000
#     still starts (the setup shows its own refusal there), the load config
#     (src/core/LoadConfig.cpp), and after the link tools/pe_release.py,
#     which sets the load-config directory and moves the debugging sections
#     into <program>.debug beside the program.

find_package(Python3 REQUIRED COMPONENTS Interpreter)

function(orvane_release_program target)
  target_sources(${target} PRIVATE ${ORVANE_ROOT}/src/core/LoadConfig.cpp)
  target_link_options(${target} PRIVATE -Wl,--tsaware
    -Wl,--major-subsystem-version,5 -Wl,--minor-subsystem-version,0)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND Python3::Interpreter ${ORVANE_ROOT}/tools/pe_release.py
            --nm ${CMAKE_NM} --objcopy ${CMAKE_OBJCOPY} $<TARGET_FILE:${target}>
    VERBATIM)
endfunction()

function(_orvane_setup_program target)
  add_executable(${target} WIN32
    ${ORVANE_ROOT}/src/core/Main.cpp
    ${ORVANE_ROOT}/src/core/SystemImports.cpp
    $<TARGET_OBJECTS:orvane_resources>
    $<TARGET_OBJECTS:orvane_setup_manifest>)
  target_link_libraries(${target} PRIVATE orvane_driver)
  # Sections on page boundaries in the file, also in the stub that payloads
  # are written into later: Wine then maps the payload instead of reading
  # the whole image before the program starts.
  target_link_options(${target} PRIVATE -Wl,--large-address-aware -Wl,--file-alignment,4096)
  orvane_release_program(${target})
endfunction()

function(orvane_add_setup target product)
  _orvane_setup_program(${target})
  orvane_link_product(${target} ${product})
endfunction()

function(orvane_add_setup_stub target)
  _orvane_setup_program(${target})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME setup-stub)
endfunction()
