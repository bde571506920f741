#include "lanzador/inicio.h"
#include "plataforma/plataforma.h"

int main(int argc, char **argv)
{
    // Before any line is written.
    lanzador::plataforma::usar_consola_del_padre();
    return lanzador::ejecutar(argc, argv);
}
