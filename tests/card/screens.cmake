tarv_test(tst_cardscreens SOURCES tst_cardscreens.cpp connectorpeer.cpp LIBS tarv_card)
