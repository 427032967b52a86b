tarv_test(tst_telematikstore SOURCES tst_telematikstore.cpp LIBS tarv_card)
