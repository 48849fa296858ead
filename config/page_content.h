#pragma once

// The note page, compiled into the executable as a GResource by config/CMakeLists.txt: its files sit
// at the resource's root ("/index.html", "/assets/..."). The resource has no data until registered.

typedef struct _GResource GResource;

extern "C" {
void pellora_page_register_resource(void);
GResource* pellora_page_get_resource(void);
}
