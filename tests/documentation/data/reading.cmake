tarv_test(tst_documentationreading SOURCES tst_documentationreading.cpp docdatatest.cpp docdatatest.h
          LIBS tarv_documentation_data)
