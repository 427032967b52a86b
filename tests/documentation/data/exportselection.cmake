tarv_test(tst_exportselection SOURCES tst_exportselection.cpp docdatatest.cpp docdatatest.h
          LIBS tarv_documentation_data)
