#include "main/app.hpp"

int main(int argc, char** argv) {
    return mewlin::app::run_app(argc, argv);
}
