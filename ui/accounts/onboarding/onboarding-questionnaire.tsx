import { Check } from "lucide-react";
import { Alert } from "../../components/alert";
import { Button } from "../../components/button";
import { cn } from "../../components/cn";
import { answeredCount, QUESTIONS, type QuestionField } from "./onboarding-data";

export interface OnboardingQuestionnaireProps {
  answers: Record<QuestionField, string>;
  onChange: (patch: Partial<Record<QuestionField, string>>) => void;
  onNext: () => void;
  onBack: () => void;
  isLoading: boolean;
  error: string | null;
}

/** Three optional questions; Continue never validates. */
export function OnboardingQuestionnaire({ answers, onChange, onNext, onBack, isLoading, error }: OnboardingQuestionnaireProps) {
  const answered = answeredCount(answers);
  return (
    <div className="flex flex-col gap-5">
      <div className="flex flex-col gap-1.5">
        <h1 className="text-2xl font-semibold tracking-tight">Tell us about yourself</h1>
        <p className="text-sm text-muted-foreground">
          Help us personalize your experience<span> (optional)</span>
        </p>
      </div>
      {answered > 0 && (
        <div className="flex items-center gap-3" aria-live="polite">
          <div className="flex flex-1 gap-1">
            {QUESTIONS.map((q, index) => (
              <span key={q.field} className={cn("h-1 flex-1 rounded-full", index < answered ? "bg-ink" : "bg-muted")} />
            ))}
          </div>
          <span className="text-xs text-muted-foreground">{`${answered} of 3 answered`}</span>
        </div>
      )}
      {QUESTIONS.map((q) => (
        <fieldset key={q.field} className="flex flex-col gap-2">
          <legend className="mb-2 text-[13px] font-medium">{q.question}</legend>
          <div className="flex flex-wrap gap-2">
            {q.options.map((option) => {
              const chosen = answers[q.field] === option;
              return (
                <button
                  key={option}
                  type="button"
                  aria-pressed={chosen}
                  disabled={isLoading}
                  onClick={() => onChange({ [q.field]: option })}
                  className={cn(
                    "inline-flex items-center gap-1.5 rounded-full border px-3 py-1.5 text-sm transition-colors",
                    chosen ? "border-ink bg-ink text-background" : "border-border hover:bg-muted/50",
                  )}
                >
                  {chosen && <Check className="size-3.5" aria-hidden />}
                  {option}
                </button>
              );
            })}
          </div>
        </fieldset>
      ))}
      {error && <Alert tone="destructive">{error}</Alert>}
      <div className="flex justify-between gap-2">
        <Button variant="outline" disabled={isLoading} onClick={onBack}>
          Back
        </Button>
        <Button disabled={isLoading} onClick={onNext}>
          {isLoading ? "Creating account..." : "Continue"}
        </Button>
      </div>
    </div>
  );
}
