#include "folders/Favourites.h"
