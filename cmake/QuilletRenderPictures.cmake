# QUILLET_RENDER_PICTURES: the command that renders SVG pictures to PNG (and an SVG to an .ico),
# and QUILLET_RENDER_PICTURES_DEPENDS, the target that builds it. In a cross build it is built for
# the build machine with its own compiler and Qt (QT_HOST_PATH), as a project of its own.
if(CMAKE_CROSSCOMPILING)
  include(ExternalProject)
  find_program(QUILLET_HOST_CXX NAMES c++ g++ NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  if(NOT QT_HOST_PATH)
    set(QT_HOST_PATH /usr)
  endif()
  set(host_dir ${CMAKE_BINARY_DIR}/host-tools)
  set(QUILLET_RENDER_PICTURES ${host_dir}/quillet-render-pictures)
  set(host_args -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=${QUILLET_HOST_CXX}
                -DCMAKE_PREFIX_PATH=${QT_HOST_PATH})
  if(CMAKE_CXX_COMPILER_LAUNCHER)
    list(APPEND host_args -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER})
  endif()
  ExternalProject_Add(quillet_host_render_pictures
    SOURCE_DIR ${PROJECT_SOURCE_DIR}/tools/render-pictures
    BINARY_DIR ${host_dir}
    CMAKE_ARGS ${host_args}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${QUILLET_RENDER_PICTURES})
  set(QUILLET_RENDER_PICTURES_DEPENDS quillet_host_render_pictures)
else()
  add_subdirectory(${PROJECT_SOURCE_DIR}/tools/render-pictures ${CMAKE_BINARY_DIR}/tools/render-pictures)
  set(QUILLET_RENDER_PICTURES $<TARGET_FILE:quillet-render-pictures>)
  set(QUILLET_RENDER_PICTURES_DEPENDS quillet-render-pictures)
endif()
