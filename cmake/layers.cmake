# Each layer of the code is one library whose headers are reached as "<layer>/<header>.h"
# through an include root of its own: the build directory holds include/<layer>/<layer>, a link
# to the layer's source folder. A library sees only the roots of the layers it links, so an
# include of a layer above (or beside) it does not compile.
function(qv_layer_headers target layer source_dir)
  set(root ${CMAKE_BINARY_DIR}/include/${layer})
  file(MAKE_DIRECTORY ${root})
  if(NOT EXISTS ${root}/${layer})
    file(CREATE_LINK ${source_dir} ${root}/${layer} SYMBOLIC)
  endif()
  get_target_property(kind ${target} TYPE)
  if(kind STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
    # The product's own code is held to a stricter set than tests, whose frameworks' macros
    # shadow and convert freely.
    # clang's -Wconversion also warns of sign changes, which g++'s leaves out: the same set
    # on both compilers.
    target_compile_options(${target} PRIVATE -Wshadow -Wconversion
                           $<$<CXX_COMPILER_ID:Clang>:-Wno-sign-conversion>)
  endif()
endfunction()
