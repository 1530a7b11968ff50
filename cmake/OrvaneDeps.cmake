# Third-party libraries as imported targets:
#   orvane::zlib    zlib (Debian's mingw package / zlib1g-dev)
#   orvane::jpeg    libjpeg-turbo (Windows: built by scripts/build-deps.sh;
#                   native: Debian's libjpeg62-turbo-dev)
#   orvane::unrar   the unRAR library (Windows only, built by scripts/build-deps.sh)
#   GTest::gtest, GTest::gtest_main, GTest::gmock
#   orvane::deflate libdeflate (for the packer; Windows: built by scripts/build-deps.sh)

if(ORVANE_NATIVE)
  find_package(ZLIB REQUIRED)
  add_library(orvane::zlib INTERFACE IMPORTED)
  target_link_libraries(orvane::zlib INTERFACE ZLIB::ZLIB)

  find_package(JPEG REQUIRED)
  add_library(orvane::jpeg INTERFACE IMPORTED)
  target_link_libraries(orvane::jpeg INTERFACE JPEG::JPEG)

  find_package(GTest REQUIRED)
  if(NOT TARGET GTest::gmock)
    find_library(ORVANE_GMOCK_LIB gmock)
    if(ORVANE_GMOCK_LIB)
      add_library(GTest::gmock UNKNOWN IMPORTED)
      set_target_properties(GTest::gmock PROPERTIES IMPORTED_LOCATION ${ORVANE_GMOCK_LIB})
    endif()
  endif()

  find_library(ORVANE_DEFLATE_LIB deflate)
  find_path(ORVANE_DEFLATE_INCLUDE libdeflate.h)
  if(ORVANE_DEFLATE_LIB AND ORVANE_DEFLATE_INCLUDE)
    add_library(orvane::deflate UNKNOWN IMPORTED)
    set_target_properties(orvane::deflate PROPERTIES
      IMPORTED_LOCATION ${ORVANE_DEFLATE_LIB}
      INTERFACE_INCLUDE_DIRECTORIES ${ORVANE_DEFLATE_INCLUDE})
  endif()
  return()
endif()

if(NOT WIN32)
  message(FATAL_ERROR "Configure with -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake or -DORVANE_NATIVE=ON")
endif()

foreach(var ORVANE_JPEG_ROOT ORVANE_UNRAR_ROOT ORVANE_GTEST_ROOT)
  if(NOT ${var} OR NOT EXISTS "${${var}}/.done")
    message(FATAL_ERROR "${var} is not set; run scripts/build-deps.sh (make deps) first")
  endif()
endforeach()

add_library(orvane::zlib STATIC IMPORTED)
set_target_properties(orvane::zlib PROPERTIES IMPORTED_LOCATION /usr/i686-w64-mingw32/lib/libz.a)

add_library(orvane::jpeg STATIC IMPORTED)
set_target_properties(orvane::jpeg PROPERTIES
  IMPORTED_LOCATION ${ORVANE_JPEG_ROOT}/lib/libjpeg.a
  INTERFACE_INCLUDE_DIRECTORIES ${ORVANE_JPEG_ROOT}/include)

add_library(orvane::unrar STATIC IMPORTED)
set_target_properties(orvane::unrar PROPERTIES
  IMPORTED_LOCATION ${ORVANE_UNRAR_ROOT}/lib/libunrar.a
  INTERFACE_INCLUDE_DIRECTORIES ${ORVANE_UNRAR_ROOT}/include
  INTERFACE_COMPILE_DEFINITIONS "RARDLL;SILENT"
  # Not powrprof: orvane_unrar_imports (src/install) supplies its one function
  # through the system folder, so that no import of it is left.
  INTERFACE_LINK_LIBRARIES "orvane_unrar_imports;wbemuuid;ole32;oleaut32;shlwapi")

# Optional, so that a deps file written before it existed still configures;
# the Windows packer then falls back to zlib.
if(ORVANE_DEFLATE_ROOT AND EXISTS "${ORVANE_DEFLATE_ROOT}/.done")
  add_library(orvane::deflate STATIC IMPORTED)
  set_target_properties(orvane::deflate PROPERTIES
    IMPORTED_LOCATION ${ORVANE_DEFLATE_ROOT}/lib/libdeflate.a
    INTERFACE_INCLUDE_DIRECTORIES ${ORVANE_DEFLATE_ROOT}/include)
endif()

foreach(lib gtest gtest_main gmock)
  add_library(GTest::${lib} STATIC IMPORTED)
  set_target_properties(GTest::${lib} PROPERTIES
    IMPORTED_LOCATION ${ORVANE_GTEST_ROOT}/lib/lib${lib}.a
    INTERFACE_INCLUDE_DIRECTORIES ${ORVANE_GTEST_ROOT}/include)
endforeach()
set_property(TARGET GTest::gtest_main APPEND PROPERTY INTERFACE_LINK_LIBRARIES GTest::gtest)
set_property(TARGET GTest::gmock APPEND PROPERTY INTERFACE_LINK_LIBRARIES GTest::gtest)
