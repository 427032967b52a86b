tarv_test(tst_cardscreens SOURCES tst_cardscreens.cpp cardtestsupport.cpp LIBS tarv_card)
