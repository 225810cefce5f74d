#pragma once

class MainWindow;
class QVBoxLayout;
class QWidget;

// The business partner page is built by the main window into its own members.
void buildPartnerPage(MainWindow *window, QWidget *page, QVBoxLayout *layout);
void reloadPartnerList(MainWindow *window);
