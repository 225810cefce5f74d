#pragma once

// Qt's own texts (standard buttons, file and colour dialogs) in German, like the rest of the program.
// Returns false when Qt's German catalogue is not installed; the program then runs with English
// standard buttons.
bool installGermanQtTranslations();
