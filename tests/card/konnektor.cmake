tarv_test(tst_konnektormessages SOURCES tst_konnektormessages.cpp connectorpeer.cpp LIBS tarv_card)
tarv_test(tst_konnektorclient SOURCES tst_konnektorclient.cpp connectorpeer.cpp LIBS tarv_card)
