tarv_test(tst_exportgolden SOURCES tst_exportgolden.cpp exporttestsupport.cpp exporttestsupport.h LIBS tarv_export)
