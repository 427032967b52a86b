tarv_test(tst_exportscreen SOURCES tst_exportscreen.cpp exporttestsupport.cpp exporttestsupport.h LIBS tarv_export)
