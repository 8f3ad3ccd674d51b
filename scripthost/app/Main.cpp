#include "scripthost/ScriptHost.h"

int main(int argc, char** argv) {
    return quorlan::host::hostMain(argc, argv);
}
