#pragma once

#include "pages/Page.h"

#include <QPushButton>

#include <memory>

namespace Ui {
class Configure;
}

namespace pages {

class MainPage;

// The configuration page: connects to the chosen launch monitor and puts it on a Wi-Fi network.
class Configure : public Page {
    Q_OBJECT
public:
    Q_INVOKABLE Configure();
    ~Configure() override;

private:
    void InitializeComponent();
    void BackButton_Click();

    MainPage* rootPage;
    bool _contentLoaded = false;
    std::unique_ptr<Ui::Configure> ui_;
};

}  // namespace pages
