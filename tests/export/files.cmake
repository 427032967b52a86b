tarv_test(tst_exportfiles SOURCES tst_exportfiles.cpp exporttestsupport.cpp exporttestsupport.h LIBS tarv_export)
