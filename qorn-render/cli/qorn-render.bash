# bash completion for qorn-render: subcommands, their options, and file names where an
# option takes a file.
_qorn_render() {
    local cur prev sub i
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    sub=
    for ((i = 1; i < COMP_CWORD; ++i)); do
        case ${COMP_WORDS[i]} in render|noise|info) sub=${COMP_WORDS[i]}; break ;; esac
    done
    case $prev in
        --obj|--mesh) COMPREPLY=($(compgen -f -X '!*.@(obj|OBJ|ply|PLY|stl|STL|off|OFF|gltf|glb|3mf)' -- "$cur") $(compgen -d -- "$cur")); return ;;
        --plugin|--config|-o|--output|--sheet) COMPREPLY=($(compgen -f -- "$cur")); return ;;
        --out-dir) COMPREPLY=($(compgen -d -- "$cur")); return ;;
        --format) COMPREPLY=($(compgen -W "png exr jpeg" -- "$cur")); return ;;
        --shade) COMPREPLY=($(compgen -W "flat facing headlight" -- "$cur")); return ;;
        --edges) COMPREPLY=($(compgen -W "polygons triangles" -- "$cur")); return ;;
        --up) COMPREPLY=($(compgen -W "x y z" -- "$cur")); return ;;
        --space) COMPREPLY=($(compgen -W "c o w" -- "$cur")); return ;;
    esac
    case $sub in
        render) COMPREPLY=($(compgen -W "-o --output --format --alpha --half --plugin --shader --obj --mesh --each -W --width -H --height -s --samples --max-samples --contrast -j --threads --space --depth --background --eye --look-at --fov --set --connect -q --quiet --wire-px --wire-cap --edges --shade --up --azimuth --elevation --ortho --turntable --frames --crop --config --help" -- "$cur")) ;;
        noise) COMPREPLY=($(compgen -W "--plugin --size --scale --z --out-dir --sheet --config --help" -- "$cur")) ;;
        info) COMPREPLY=($(compgen -f -X '!*.so' -- "$cur") $(compgen -d -- "$cur")) ;;
        *) COMPREPLY=($(compgen -W "render noise info --config --help --version" -- "$cur")) ;;
    esac
}
complete -F _qorn_render qorn-render
