# Names of the Ember Isle sample product, for every directory of the Windows
# build (included by cmake/OrvaneProduct.cmake). examples/sample/CMakeLists.txt
# defines the targets.
#
#   ORVANE_SAMPLE_PRODUCT_DIR    the product folder to pass to orvane_link_product
#   ORVANE_SAMPLE_DISC_DIR       the installation medium: run setup.exe with this
#                                as its current folder
#   ORVANE_SAMPLE_INSTALLED_DIR  Ember Isle 1.0 as installed, to copy to
#                                C:\Program Files\Kestrel Forge\Ember Isle
#   ORVANE_SAMPLE_INSTALLED_REG  the product key of that copy (REGEDIT4), for
#                                `wine regedit /S`
#   ORVANE_SAMPLE_GAME_NEW       EmberIsle.exe 1.2 (the one the patch carries)
#   ORVANE_SAMPLE_GAME_OLD       EmberIsle.exe 1.0 (the one the copy holds)
#   ORVANE_SAMPLE_STAMP          written last, when all of the above is in place
#   target sample_product        makes all of the above
if(NOT WIN32)
  return()
endif()
set(ORVANE_SAMPLE_DIR ${CMAKE_BINARY_DIR}/examples/sample/out)
set(ORVANE_SAMPLE_PRODUCT_DIR ${ORVANE_SAMPLE_DIR}/product)
set(ORVANE_SAMPLE_DISC_DIR ${ORVANE_SAMPLE_DIR}/disc)
set(ORVANE_SAMPLE_INSTALLED_DIR ${ORVANE_SAMPLE_DIR}/installed)
set(ORVANE_SAMPLE_INSTALLED_REG ${ORVANE_SAMPLE_DIR}/installed.reg)
set(ORVANE_SAMPLE_STAMP ${ORVANE_SAMPLE_DIR}/stamp)
set(ORVANE_SAMPLE_GAME_NEW ${CMAKE_BINARY_DIR}/examples/sample/game-1.2/EmberIsle.exe)
set(ORVANE_SAMPLE_GAME_OLD ${CMAKE_BINARY_DIR}/examples/sample/game-1.0/EmberIsle.exe)
orvane_declare_generated_product(${ORVANE_SAMPLE_PRODUCT_DIR} sample_product
  ${ORVANE_SAMPLE_STAMP} SCRIPT_ORDER)
