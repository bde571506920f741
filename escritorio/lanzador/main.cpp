#include "lanzador/inicio.h"

int main(int argc, char **argv)
{
    return lanzador::ejecutar(argc, argv);
}
