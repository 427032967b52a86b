tarv_test(tst_cardreading SOURCES tst_cardreading.cpp connectorpeer.cpp LIBS tarv_card)
