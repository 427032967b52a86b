tarv_test(tst_templatewalk SOURCES tst_templatewalk.cpp exporttestsupport.cpp exporttestsupport.h LIBS tarv_export)
