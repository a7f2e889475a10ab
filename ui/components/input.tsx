import { forwardRef, useId, useState, type InputHTMLAttributes, type ReactNode } from "react";
import { Check, Eye, EyeOff } from "lucide-react";
import { cn } from "./cn";

export interface InputProps extends InputHTMLAttributes<HTMLInputElement> {
  invalid?: boolean;
}

/** A single-line text field. */
export const Input = forwardRef<HTMLInputElement, InputProps>(function Input({ className, invalid, ...props }, ref) {
  return (
    <input
      ref={ref}
      aria-invalid={invalid || undefined}
      className={cn(
        "h-10 w-full min-w-0 rounded-control border border-input bg-surface-raised px-3 text-sm text-foreground shadow-xs",
        "placeholder:text-muted-foreground/80 transition-[border-color,box-shadow] duration-150",
        "focus-visible:border-ring focus-visible:outline-none focus-visible:ring-3 focus-visible:ring-ring/20",
        "disabled:cursor-not-allowed disabled:opacity-60 read-only:bg-muted read-only:text-muted-foreground",
        "aria-invalid:border-destructive aria-invalid:focus-visible:ring-destructive/20",
        className,
      )}
      {...props}
    />
  );
});

export interface PasswordInputProps extends Omit<InputProps, "type"> {
  showLabel?: string;
  hideLabel?: string;
}

/** A password field with a show/hide toggle inside its right edge. */
export const PasswordInput = forwardRef<HTMLInputElement, PasswordInputProps>(function PasswordInput(
  { showLabel = "Show password", hideLabel = "Hide password", className, disabled, ...props },
  ref,
) {
  const [visible, setVisible] = useState(false);
  return (
    <div className="relative">
      <Input
        ref={ref}
        type={visible ? "text" : "password"}
        disabled={disabled}
        className={cn("pr-10", className)}
        {...props}
      />
      <button
        type="button"
        disabled={disabled}
        aria-label={visible ? hideLabel : showLabel}
        aria-pressed={visible}
        onClick={() => setVisible((v) => !v)}
        className="absolute inset-y-0 right-0 flex w-10 items-center justify-center rounded-r-control text-muted-foreground hover:text-foreground disabled:opacity-50"
      >
        {visible ? <EyeOff className="size-4" /> : <Eye className="size-4" />}
      </button>
    </div>
  );
});

/** The small green mark beside a field whose value passes its light check. */
export function ValidMark({ children = "Valid" }: { children?: ReactNode }) {
  return (
    <span className="inline-flex items-center gap-1 text-xs font-medium text-success">
      <Check className="size-3.5" aria-hidden />
      {children}
    </span>
  );
}

export interface FieldProps {
  label: ReactNode;
  /** Receives the id the label points at and the id of the help line. */
  children: (ids: { id: string; describedBy: string | undefined }) => ReactNode;
  /** Shown at the right of the label (for example a `ValidMark`). */
  mark?: ReactNode;
  help?: ReactNode;
  error?: ReactNode;
  className?: string;
}

/** A labelled field with an optional mark, help line and error line. */
export function Field({ label, children, mark, help, error, className }: FieldProps) {
  const id = useId();
  const helpId = `${id}-help`;
  const describedBy = help || error ? helpId : undefined;
  return (
    <div className={cn("flex flex-col gap-1.5", className)}>
      <div className="flex min-h-5 items-center justify-between gap-2">
        <label htmlFor={id} className="text-[13px] font-medium text-foreground">
          {label}
        </label>
        {mark}
      </div>
      {children({ id, describedBy })}
      {(help || error) && (
        <div id={helpId} className="flex flex-col gap-0.5 text-xs">
          {help && <p className="text-muted-foreground">{help}</p>}
          {error && <p className="text-destructive">{error}</p>}
        </div>
      )}
    </div>
  );
}
