#include "korvel/online/ProfileConfig.h"

ProfileConfigStruct &CurrentProfile()
{
    static ProfileConfigStruct profile;
    return profile;
}
