#pragma once

#include "messagebox.h"
#include "telematikmodel.h"

#include <QDialog>

#include <vector>
#include <memory>

class KonnektorChain;
class KonnektorClient;

namespace Ui {
class TelematikForm;
}

// Dialog for the connector settings, with a connection test that uses what
// is typed, stored or not. The caller checks and stores what it returns.
class TelematikForm : public QDialog
{
    Q_OBJECT

public:
    explicit TelematikForm(QWidget *parent = nullptr);
    ~TelematikForm() override;

    void setFormData(const TelematikModel &settings);
    TelematikModel getFormData() const;
    // Puts the typed settings into the client of the connection test.
    void loadClientSettings(KonnektorClient &client) const;
    void selectCertificate();
    void testConnection();

    std::vector<RequiredFieldRule> requiredFields;

signals:
    void dialogCompleted(DialogBottonEnum dialog_enum);

private:
    std::unique_ptr<Ui::TelematikForm> ui;
    KonnektorChain *connectionTest;
};
