tarv_test(tst_templatefunctions SOURCES tst_templatefunctions.cpp exporttestsupport.cpp exporttestsupport.h
          LIBS tarv_export)
