#include "app/startup.h"

int main()
{
    return pellora::run();
}
