#pragma once

#include <QString>
#include <QWidget>

// Turns a return protocol of the data-receiving office into an HTML page
// (with the installation's stylesheet) in a new folder under EXPORT_DIR.
// Never shown: the widget is only the parent of the file dialog.
class RuckProtokolle : public QWidget
{
    Q_OBJECT

public:
    RuckProtokolle();
    ~RuckProtokolle() override;

    // The whole step, from choosing the file to offering the result. Throws
    // std::runtime_error when the output folder cannot be created.
    void processRuckprotokoll();
};
