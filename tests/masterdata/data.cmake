tarv_test(tst_masterdatadata SOURCES tst_masterdatadata.cpp practicecheck.h LIBS tarv_masterdata)
