tarv_test(tst_exporthandoff SOURCES tst_exporthandoff.cpp exporttestsupport.cpp exporttestsupport.h LIBS tarv_export)
