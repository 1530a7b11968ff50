# Building a product's payload into an executable.
#
#   orvane_link_product(<target> <product folder>)
#     Packs the product's four archives and links them into <target> as the
#     resources FILESYS 107, LOCAL 115, SCREENSHOTS 116 and SCRIPT 117. The
#     product folder has one sub-folder per archive, named like the resource
#     type; a missing sub-folder gives an empty archive. Files are stored in
#     byte order of their names, except that SCRIPT/order.txt, when present,
#     lists the scripts to store first (one name per line; blank and "#" lines
#     skipped); it is not stored itself. Sub-folders inside them are refused.
#     Changing, adding or removing a product file repacks its archive.
#     The executable is linked large-address-aware so that big payloads fit,
#     with its sections on page boundaries in the file so that the payload
#     is mapped and paged in as it is read (Wine reads an image with smaller
#     alignment whole before the program starts).
#
#   orvane_pack_product(<product folder> <out folder> <label> <var>)
#     Packs the four archives of a product into <out folder>/<TYPE>.sfxi at
#     build time, with the rules above, and sets <var> to their paths in the
#     order FILESYS, LOCAL, SCREENSHOTS, SCRIPT.
#
#   orvane_sfxpack_command(<var>)
#     Sets <var> to the packer to run at build time: ORVANE_SFXPACK when set
#     (the cross build gets the native packer there), else this tree's own.
#
#   orvane_declare_generated_product(<product folder> <target> <stamp> [SCRIPT_ORDER])
#     Says that the product folder is made at build time by <target>, which
#     writes <stamp> once the folder is complete. Packing such a product
#     depends on the stamp instead of the folder's files (they do not exist
#     when CMake configures), and an executable that links it depends on
#     <target>. SCRIPT_ORDER: the generator always writes SCRIPT/order.txt.
#     Declare before linking; the target itself may be defined later.

function(orvane_sfxpack_command var)
  if(ORVANE_SFXPACK)
    set(${var} ${ORVANE_SFXPACK} PARENT_SCOPE)
  elseif(TARGET sfxpack AND NOT CMAKE_CROSSCOMPILING)
    set(${var} $<TARGET_FILE:sfxpack> PARENT_SCOPE)
  else()
    message(FATAL_ERROR "Set ORVANE_SFXPACK to the native packer (the Makefile does).")
  endif()
endfunction()

function(orvane_declare_generated_product product target stamp)
  cmake_parse_arguments(G "SCRIPT_ORDER" "" "" ${ARGN})
  get_filename_component(product ${product} ABSOLUTE)
  set_property(GLOBAL PROPERTY ORVANE_GENERATED_PRODUCT_TARGET_${product} ${target})
  set_property(GLOBAL PROPERTY ORVANE_GENERATED_PRODUCT_STAMP_${product} ${stamp})
  set_property(GLOBAL PROPERTY ORVANE_GENERATED_PRODUCT_ORDER_${product} ${G_SCRIPT_ORDER})
endfunction()

function(orvane_pack_product product out label var)
  get_filename_component(product ${product} ABSOLUTE)
  orvane_sfxpack_command(packer)
  if(ORVANE_SFXPACK)
    set(packer_dep ${ORVANE_SFXPACK})
  else()
    set(packer_dep sfxpack)
  endif()
  get_property(generated_stamp GLOBAL PROPERTY ORVANE_GENERATED_PRODUCT_STAMP_${product})
  get_property(generated_order GLOBAL PROPERTY ORVANE_GENERATED_PRODUCT_ORDER_${product})
  set(archives "")
  foreach(type FILESYS LOCAL SCREENSHOTS SCRIPT)
    set(dir ${product}/${type})
    set(archive ${out}/${type}.sfxi)
    if(generated_stamp)
      # Made at build time: the whole folder is packed once its stamp is new.
      set(args -q -o ${archive})
      if(type STREQUAL "SCRIPT" AND generated_order)
        list(APPEND args --order ${dir}/order.txt)
      endif()
      list(APPEND args ${dir})
      add_custom_command(OUTPUT ${archive}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
        COMMAND ${packer} ${args}
        DEPENDS ${generated_stamp} ${packer_dep}
        COMMENT "Packing ${type} of ${label}"
        VERBATIM)
      list(APPEND archives ${archive})
      continue()
    endif()
    file(GLOB files LIST_DIRECTORIES true CONFIGURE_DEPENDS ${dir}/*)
    # The file list as a file of its own, rewritten only when it changes: a
    # removed or renamed file reruns the configure step (CONFIGURE_DEPENDS),
    # and the new list then repacks the archive.
    file(MAKE_DIRECTORY ${out})
    set(listing_file ${out}/${type}.files)
    string(REPLACE ";" "\n" listing "${files}")
    set(old_listing "<none>")
    if(EXISTS ${listing_file})
      file(READ ${listing_file} old_listing)
    endif()
    if(NOT old_listing STREQUAL listing)
      file(WRITE ${listing_file} "${listing}")
    endif()
    set(args -q -o ${archive})
    if(type STREQUAL "SCRIPT" AND EXISTS ${dir}/order.txt)
      list(APPEND args --order ${dir}/order.txt)
    endif()
    if(IS_DIRECTORY ${dir})
      list(APPEND args ${dir})
    endif()
    add_custom_command(OUTPUT ${archive}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
      COMMAND ${packer} ${args}
      DEPENDS ${files} ${listing_file} ${packer_dep}
      COMMENT "Packing ${type} of ${label}"
      VERBATIM)
    list(APPEND archives ${archive})
  endforeach()
  set(${var} ${archives} PARENT_SCOPE)
endfunction()

function(orvane_link_product target product)
  if(NOT WIN32)
    message(FATAL_ERROR "orvane_link_product: only the Windows build links products")
  endif()
  find_program(ORVANE_WINDRES NAMES ${CMAKE_RC_COMPILER} i686-w64-mingw32-windres REQUIRED)

  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}-payload)
  file(MAKE_DIRECTORY ${out})
  orvane_pack_product(${product} ${out} ${target} archives)
  get_filename_component(product_abs ${product} ABSOLUTE)
  get_property(generator GLOBAL PROPERTY ORVANE_GENERATED_PRODUCT_TARGET_${product_abs})
  if(generator)
    add_dependencies(${target} ${generator})
  endif()
  # The ids come from the one header the C++ code reads them from too.
  set(rc_text "// Generated: the payload archives of ${target}.\n#include \"res/ResourceIds.h\"\n")
  foreach(type FILESYS LOCAL SCREENSHOTS SCRIPT)
    string(APPEND rc_text "IDR_${type} ${type} \"${out}/${type}.sfxi\"\n")
  endforeach()

  # Rewritten only when it changes, so a configure run alone relinks nothing.
  set(rc ${out}/payload.rc)
  file(CONFIGURE OUTPUT ${rc} CONTENT "${rc_text}" @ONLY)
  set(object ${out}/payload.o)
  add_custom_command(OUTPUT ${object}
    COMMAND ${ORVANE_WINDRES} --input-format=rc --output-format=coff -I ${ORVANE_SOURCE_ROOT}
            -i ${rc} -o ${object}
    DEPENDS ${rc} ${archives} ${ORVANE_SOURCE_ROOT}/res/ResourceIds.h
    COMMENT "Compiling the payload resources of ${target}"
    VERBATIM)
  set_source_files_properties(${object} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
  target_sources(${target} PRIVATE ${object})
  target_link_options(${target} PRIVATE -Wl,--large-address-aware -Wl,--file-alignment,4096)
endfunction()

# The sample product's folders are known here, before any directory links it;
# examples/sample builds them.
include(${CMAKE_CURRENT_LIST_DIR}/../examples/sample/SampleProduct.cmake OPTIONAL)
