# SPDX-License-Identifier: MIT
# bash completion for mantelix-cli

_mantelix_cli() {
    local cur prev words cword
    _init_completion || return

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
            check) options='--recursive -r --ext --quiet -q --files-from --null -0' ;;
        esac
        COMPREPLY=($(compgen -W "$options --help" -- "$cur"))
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
        return
    fi

    if [[ $command == save ]] && ! [[ " ${words[*]:1:cword-1} " == *.mtx\ * ]]; then
        _filedir mtx
        return
    fi
    _filedir '@(htm|html|HTM|HTML)'
} && complete -F _mantelix_cli mantelix-cli
