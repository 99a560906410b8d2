#include "app/CVolbrenApp.h"

// Volbren takes no command-line arguments; the toolkit sees its own.
int main(int argc, char** argv) {
  CVolbrenApp app(argc, argv);
  return app.InitInstance();
}
