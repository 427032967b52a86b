# Tests of the shared helpers, stores and widgets of the core library.
tarv_test(tst_logging SOURCES tst_logging.cpp LIBS tarv_core)
tarv_test(tst_settingstores SOURCES tst_settingstores.cpp LIBS tarv_core)
tarv_test(tst_utils SOURCES tst_utils.cpp LIBS tarv_core)
tarv_test(tst_messagebox SOURCES tst_messagebox.cpp LIBS tarv_core)
tarv_test(tst_scramble SOURCES tst_scramble.cpp LIBS tarv_core)
tarv_test(tst_widgets SOURCES tst_widgets.cpp LIBS tarv_core)
tarv_test(tst_connexionservice SOURCES tst_connexionservice.cpp LIBS tarv_core)
tarv_test(tst_textinput SOURCES tst_textinput.cpp LIBS tarv_core)
