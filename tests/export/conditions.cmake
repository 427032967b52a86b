tarv_test(tst_templateconditions SOURCES tst_templateconditions.cpp exporttestsupport.cpp exporttestsupport.h
          LIBS tarv_export)
