#pragma once

#include "pages/Page.h"

#include <QListView>
#include <QPushButton>

#include <memory>

namespace Ui {
class Discover;
}

namespace pages {

class MainPage;

// The discovery page: finds launch monitors, pairs the chosen one and hands it on.
class Discover : public Page {
    Q_OBJECT
public:
    Q_INVOKABLE Discover();
    ~Discover() override;

    QListView* ResultsListView = nullptr;
    QPushButton* EnumerateButton = nullptr;
    QPushButton* ConfigureButton = nullptr;

private:
    void InitializeComponent();

    MainPage* rootPage;
    bool _contentLoaded = false;
    std::unique_ptr<Ui::Discover> ui_;
};

}  // namespace pages
