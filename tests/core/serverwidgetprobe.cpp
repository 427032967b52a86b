// Built like the server code (never as part of the program): a Qt Widgets
// header there must stop the build, which the test server_links_no_widgets
// looks for.
#include <QtWidgets/QWidget>
