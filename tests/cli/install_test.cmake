# Installs the build into a fresh prefix and looks at what arrived:
#   cmake -DBUILD=<build dir> -DPREFIX=<scratch dir> -P install_test.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
                RESULT_VARIABLE installed OUTPUT_QUIET)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${installed}")
endif()
foreach(file bin/domira lib/domira/libdomira-pdf.so lib/domira/libdomira-pictures.so share/man/man1/domira.1 share/doc/domira/README.md
             share/doc/domira/exchange.md)
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
execute_process(COMMAND "${PREFIX}/bin/domira" --version OUTPUT_VARIABLE version RESULT_VARIABLE ran)
if(NOT ran EQUAL 0 OR NOT version MATCHES "^domira [0-9]")
  message(FATAL_ERROR "the installed program says: ${version}")
endif()
# The PDF library is found where it was installed: the installed program makes a PDF.
file(WRITE "${PREFIX}/items.csv" "ROOM,ITEM,VALUE,MODEL_NO,SER_NO,DOP\nDEN,TELEVISION,100,,,\n")
execute_process(COMMAND "${PREFIX}/bin/domira" -d "${PREFIX}/data" import csv items "${PREFIX}/items.csv"
                RESULT_VARIABLE imported OUTPUT_QUIET ERROR_VARIABLE said)
execute_process(COMMAND "${PREFIX}/bin/domira" -d "${PREFIX}/data" print inventory --pdf "${PREFIX}/inventory.pdf"
                RESULT_VARIABLE printed ERROR_VARIABLE said_printing)
file(READ "${PREFIX}/inventory.pdf" pdf LIMIT 5)
if(NOT imported EQUAL 0 OR NOT printed EQUAL 0 OR NOT pdf MATCHES "^%PDF-")
  message(FATAL_ERROR "the installed program makes no PDF: ${said}${said_printing}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
message(STATUS "installed")
