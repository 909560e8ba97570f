# SPDX-License-Identifier: MIT
# bash completion for mantelix-cli

# The pages' extensions as a pattern for _filedir: those of the last --ext on the line, or
# htm and html, each in any case, as the program takes them.
_mantelix_cli_pages() {
    local list=htm,html i
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            --ext) ((i + 1 < cword)) && list=${words[i + 1]} ;;
            --ext=*) list=${words[i]#--ext=} ;;
        esac
    done
    local pattern="" ext c j any
    local IFS=,
    for ext in $list; do
        any=""
        for ((j = 0; j < ${#ext}; j++)); do
            c=${ext:j:1}
            case $c in
                [a-zA-Z]) any+="[${c,}${c^}]" ;;
                [0-9_-]) any+=$c ;;
                *) continue 2 ;; # no pattern of our own from a glob's characters
            esac
        done
        [[ $any ]] && pattern+=${pattern:+|}$any
    done
    _filedir "@(${pattern:-[hH][tT][mM]?([lL])})"
}

_mantelix_cli() {
    local cur prev words cword split
    # -s: "--project=site.mtx" is completed as "--project site.mtx" is.
    _init_completion -s || return

    case $prev in
        --project)
            _filedir mtx
            return
            ;;
        --message-file | --files-from)
            _filedir
            return
            ;;
        --output-dir | --backup-dir)
            _filedir -d
            return
            ;;
        --message | --ext | --jobs | -j)
            return
            ;;
    esac
    # Another option's "=" takes no value to complete.
    $split && return

    local command="" i
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            encrypt | decrypt | save | check)
                command=${words[i]}
                break
                ;;
        esac
    done

    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W '--help --version' -- "$cur"))
        else
            COMPREPLY=($(compgen -W 'encrypt decrypt save check' -- "$cur"))
        fi
        return
    fi

    if [[ $cur == -* ]]; then
        local options
        case $command in
            encrypt) options='--no-backup --message --message-file --project --recursive -r --ext
                              --skip-encoded --in-pieces --output-dir --backup-dir --delete --jobs -j --quiet -q --verbose -v --dry-run -n
                              --files-from --null -0' ;;
            decrypt) options='--no-backup --project --recursive -r --ext --output-dir --backup-dir --delete --jobs -j --quiet -q
                              --verbose -v --dry-run -n --files-from --null -0' ;;
            save) options='--message --message-file --recursive -r --ext --files-from --null -0' ;;
            check) options='--recursive -r --ext --jobs -j --quiet -q --files-from --null -0' ;;
        esac
        COMPREPLY=($(compgen -W "$options --help" -- "$cur"))
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
        return
    fi

    if [[ $command == save ]] && ! [[ " ${words[*]:1:cword-1} " == *.mtx\ * ]]; then
        _filedir mtx
        return
    fi
    _mantelix_cli_pages
} && complete -F _mantelix_cli mantelix-cli
