tarv_test(tst_documentationsaving SOURCES tst_documentationsaving.cpp docdatatest.cpp docdatatest.h
          LIBS tarv_documentation_data)
