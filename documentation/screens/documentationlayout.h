#pragma once

#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class DocumentationLayout;
}

class IMainWindow;

// Screen 2, the documentation area: the tabs "Dokumentation" (patients and
// their cases) and "Kontrolle" (the review of every case), one shown at a
// time and built afresh at every tab click.
class DocumentationLayout : public QWidget
{
    Q_OBJECT

public:
    explicit DocumentationLayout(QWidget *parent = nullptr);
    ~DocumentationLayout() override;

private:
    void showTab(const std::function<QWidget *()> &build, QWidget *underlined, QWidget *plain);

    std::unique_ptr<Ui::DocumentationLayout> ui;
    IMainWindow *mainWindow;
};
