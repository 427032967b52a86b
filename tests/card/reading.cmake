tarv_test(tst_cardreading SOURCES tst_cardreading.cpp cardtestsupport.cpp LIBS tarv_card)
