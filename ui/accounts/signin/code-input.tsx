import { useRef, type ClipboardEvent, type KeyboardEvent } from "react";
import { cn } from "../../components/cn";
import { applyCellInput, backspaceFocus, CODE_LENGTH, type CodeCells } from "./code-cells";

export interface CodeInputProps {
  cells: CodeCells;
  onChange: (cells: string[]) => void;
  disabled?: boolean;
}

/** Six one-digit cells; typing moves forward, pasting spreads, Backspace in an empty cell moves back. */
export function CodeInput({ cells, onChange, disabled }: CodeInputProps) {
  const refs = useRef<(HTMLInputElement | null)[]>([]);

  const apply = (index: number, value: string) => {
    const change = applyCellInput(cells, index, value);
    if (!change) return;
    onChange(change.cells);
    refs.current[change.focus]?.focus();
  };

  const handleChange = (index: number, raw: string) => {
    // A digit typed into a filled cell arrives together with the old one: keep the new digit.
    const old = cells[index] ?? "";
    const value = old !== "" && raw.length === old.length + 1 && raw.includes(old) ? raw.replace(old, "") : raw;
    apply(index, value);
  };

  const handlePaste = (index: number, event: ClipboardEvent<HTMLInputElement>) => {
    event.preventDefault();
    apply(index, event.clipboardData.getData("text").trim());
  };

  const handleKeyDown = (index: number, event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== "Backspace") return;
    const target = backspaceFocus(cells, index);
    if (target !== null) {
      event.preventDefault();
      refs.current[target]?.focus();
    }
  };

  return (
    <div role="group" aria-label="Verification code" aria-describedby="verification-code-help" className="flex flex-col gap-2">
      <span className="text-[13px] font-medium">Verification code</span>
      <div className="flex justify-between gap-2">
        {Array.from({ length: CODE_LENGTH }, (_, index) => (
          <input
            key={index}
            ref={(element) => {
              refs.current[index] = element;
            }}
            aria-label={`Verification code digit ${index + 1} of 6`}
            inputMode="numeric"
            autoComplete={index === 0 ? "one-time-code" : "off"}
            value={cells[index] ?? ""}
            disabled={disabled}
            onChange={(event) => handleChange(index, event.target.value)}
            onPaste={(event) => handlePaste(index, event)}
            onKeyDown={(event) => handleKeyDown(index, event)}
            onFocus={(event) => event.target.select()}
            className={cn(
              "h-12 w-full min-w-0 rounded-control border border-input bg-surface-raised text-center font-mono text-xl font-medium shadow-xs",
              "transition-[border-color,box-shadow] focus-visible:border-ring focus-visible:outline-none focus-visible:ring-3 focus-visible:ring-ring/20",
              "disabled:opacity-60",
            )}
          />
        ))}
      </div>
      <p id="verification-code-help" className="text-xs text-muted-foreground">
        Enter the 6-digit code in order.
      </p>
    </div>
  );
}
