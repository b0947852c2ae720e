# Hardening of what the package ships, as Debian builds its own packages: checked buffer
# functions (_FORTIFY_SOURCE, which needs optimisation), a stack protector, and relocations
# resolved at start and then made read-only (full RELRO). The sanitizer and fuzz builds exist
# to test and ship nothing; their instrumentation does the checking there.
if(NOT KELVOR_SANITIZE AND NOT KELVOR_FUZZ)
    add_compile_options($<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2> -fstack-protector-strong)
    add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
